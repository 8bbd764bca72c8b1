// Marks a class of which the program keeps one process-wide object.
#pragma once

template <class T>
class Singleton {
public:
    virtual ~Singleton() = default;
};
