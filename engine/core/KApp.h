// KApp: the application contract. The engine calls Update and Render once a
// frame; Pause and Resume come from the system's power events, on the
// callback thread.
#pragma once

class KApp {
 public:
  virtual ~KApp() = default;
  virtual void Create() = 0;
  virtual void Destroy() = 0;
  virtual void Update() = 0;
  virtual void Render() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};
